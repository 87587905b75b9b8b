/*
 * Copies the voice's cover and name into the popup, with fallbacks for absent values.
 */
#include "MainBuySucessAlertView.h"

void MainBuySucessAlertView::modelDidSet() {
    if (!model)
        return;
    iconImageView()->setImageURL(model->coverImage.value_or(QString()), Image::named("speaker_placeholder_icon"));
    nameTextField()->setText(model->name.value_or(QString()));
}
