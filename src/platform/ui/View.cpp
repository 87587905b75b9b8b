/*
 * Constructs the plain view with Qt's automatic background fill turned off.
 */
#include "View.h"

View::View(QWidget* parent) : Layered<QWidget>(parent) {
    setAutoFillBackground(false);
}
