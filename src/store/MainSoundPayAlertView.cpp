#include "MainSoundPayAlertView.h"

#include "Anchors.h"

void MainSoundPayAlertView::setupContent() {
    Anchors(contentView()).center(this).size(538, 451);
}

void MainSoundPayAlertView::modelDidSet() {}
