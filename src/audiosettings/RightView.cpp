/*
 * Builds the widgets once in setupUI, then redraws them from stored state each time speakerChange
 * runs: on either notification, after a saved adjustment and after a reset. speakerChange alone
 * chooses between the waiting view and the sliders, and showRow picks each row's value. Slider
 * moves and typed numbers both end in save, which stores, passes on and refreshes. setupUI has to
 * run first, since the refresh and edit methods use its widgets.
 */
#include "RightView.h"

#include "Anchors.h"
#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QFontMetricsF>
#include <QRegularExpression>

namespace {
constexpr double sliderWidth = 140;
}

// The observers registered in setupUI capture this, so they must be removed here; a later post
// would otherwise call into a destroyed view.
RightView::~RightView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void RightView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFFFFF"));

    iconImageView_ = filledImageView();
    iconImageView_->setCornerRadius(37);
    nameTextField_ = styledLabel(QString(), Font::medium(13), "#3D3F52");
    addSubviews({iconImageView_, nameTextField_});
    Anchors(iconImageView_).size(74, 74).top(nullptr, 60).centerX();
    Anchors(nameTextField_).top(bottomOf(iconImageView_), 5).centerX();

    // This view and checkSucessView_ share the area below the name, so both start hidden and
    // speakerChange shows one at a time.
    checkingView_ = make<BaseView>();
    auto* checkingImage = filledImageView("main_checking_icon");
    auto* checkingText = styledLabel("Calibrating...", Font::regular(10), "#7C7899");
    addSubview(checkingView_);
    checkingView_->hide();
    checkingView_->addSubviews({checkingImage, checkingText});
    Anchors(checkingView_).leading().trailing().bottom().top(bottomOf(nameTextField_), 55);
    Anchors(checkingImage).size(52, 47).top().centerX();
    Anchors(checkingText).centerX().top(bottomOf(checkingImage), 10);

    checkSucessView_ = make<BaseView>();
    addSubview(checkSucessView_);
    checkSucessView_->hide();
    Anchors(checkSucessView_).leading().trailing().top(bottomOf(nameTextField_), 10).bottom(nullptr, -58);
    checkBtn_ = new Button;
    checkBtn_->setImage(Image::named("main_customcheck_icon"));
    checkSucessView_->addSubview(checkBtn_);
    Anchors(checkBtn_).size(152, 26).top().centerX();
    checkBtn_->onTap(disposeBag(), [this] { resetAdjustments(); });

    intonation_ = makeRow("Intonation", maxPos1, checkBtn_, 25);
    // The pitch row hangs below intonation's suggestion label, so the intonation row must be made
    // and assigned first.
    pitch_ = makeRow("Pitch", maxPos2, intonation_.recommend, 30);
    intonation_.slider->action = [this] { sliderListenerClick(); };
    pitch_.slider->action = [this] { sliderListenerClick1(); };

    againBtn_ = new Button;
    againBtn_->setStyledTitle(hexColor("#4D58FE", 1.0), Font::regular(10), "Record Again");
    auto* bottomText = styledLabel("Unlike the results?", Font::regular(10), "#94919E");
    checkSucessView_->addSubviews({bottomText, againBtn_});
    Anchors(againBtn_).size(80, 20).bottom(nullptr, -10).centerX();
    Anchors(bottomText).centerX().bottom(topOf(againBtn_));
    againBtn_->onTap(disposeBag(), [this] { recordAgain(); });

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "SpeakerChange", [this](const QVariant&) { speakerChange(); });
    center.addObserver(this, "stopSignProCheck", [this](const QVariant&) { speakerChange(); });
}

// Builds one row under the given widget, its slider running from -range to range. The suggestion's
// left constraint is kept in the row so that showRow can move the label.
RightView::Row RightView::makeRow(const QString& title, double range, QWidget* above, double gap) {
    Row row;
    auto* titleLabel = styledLabel(title, Font::regular(12), "#3D3F52");
    row.field = numberField();
    row.field->setFixedSize(34, 20);
    row.slider = accentSlider(-range, range);
    row.recommend = styledLabel(QString(), Font::regular(10), "#4D58FE");
    row.recommend->setAlignment(Qt::AlignHCenter);
    checkSucessView_->addSubviews({titleLabel, row.field, row.slider, row.recommend});
    Anchors(titleLabel).leading(nullptr, 10).top(bottomOf(above), gap);
    Anchors(row.field).size(34, 20).trailing(nullptr, -20).centerY(titleLabel);
    Anchors(row.slider).size(sliderWidth, 15).leading(nullptr, 10).top(bottomOf(titleLabel), 10);
    Anchors anchors(row.recommend);
    anchors.top(bottomOf(row.slider), 5);
    row.recommendLeft = anchors.leadingC(leadingOf(nullptr), 10);
    TextField* field = row.field;
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    return row;
}

// Starts every key used here: user 12 with voice 7 gives "12-7", so the intonation result is under
// "12-7-singproA" and the user's own value under "12-7-singproAC". Without a voice, voice id or
// user it is empty, and callers stop there.
std::optional<QString> RightView::keyPrefix() const {
    const VoiceRef& voice = AudioControl::voices().speakerModel();
    const auto uid = AudioControlServices::current().user->uid();
    if (!voice || !voice->voiceId() || !uid)
        return std::nullopt;
    return *uid + "-" + QString::number(*voice->voiceId());
}

void RightView::speakerChange() {
    const VoiceRef& voice = AudioControl::voices().speakerModel();
    if (!voice)
        return;
    showVoice(*voice, iconImageView_, nameTextField_);
    const auto prefix = keyPrefix();
    if (!prefix)
        return;
    const auto& results = AudioControl::devices().speakerSignData;
    // Both results are needed: with only one, the panel keeps waiting and this refresh hands
    // nothing to the audio manager.
    if (!results.contains(*prefix + "-singproA") || !results.contains(*prefix + "-singproB")) {
        checkingView_->show();
        checkSucessView_->hide();
        return;
    }
    checkingView_->hide();
    checkSucessView_->show();
    const double intonation = showRow(intonation_, *prefix + "-singproAC", results.value(*prefix + "-singproA"), maxPos1);
    const double pitch = showRow(pitch_, *prefix + "-singproBC", results.value(*prefix + "-singproB"), maxPos2);
    AudioControl::devices().audioManager->changePitchFluctuation(float(intonation), float(pitch));
}

double RightView::showRow(Row& row, const QString& ownKey, double result, double range) {
    // An own value replaces the calibration result completely, so the suggestion text is cleared
    // as well.
    if (const auto own = UserDefaults::standard().doubleValue(ownKey)) {
        row.slider->setDoubleValue(*own);
        row.field->setText(QString::number(row.slider->integerValue()));
        row.recommend->setText(QString());
        return *own;
    }
    row.slider->setDoubleValue(result);
    const QString shown = QString::number(row.slider->integerValue());
    row.field->setText(shown);
    row.recommend->setText("Suggested" + shown);
    row.recommendLeft->setConstant(suggestionLeft(row.recommend->text(), range, result));
    // Returned as calibrated, while the field shows the slider's integer, so a fraction still
    // reaches the audio manager.
    return result;
}

double RightView::suggestionLeft(const QString& text, double m, double v) {
    const QFontMetricsF metrics(Font::regular(10));
    const double w = float(metrics.boundingRect(QRectF(0, 0, 85, 16), Qt::TextWordWrap, "Suggested" + text).width()) - 20;
    // Maps v onto a track that starts at 10 and is 140 wide: v = 0 gives 80, v = m gives 150. The
    // limits below keep a label narrower than the track inside it: with w = 60 and v = m, left
    // would be 120 and becomes 90.
    const double c = (v + m) / (2 * m) * sliderWidth + 10;
    double left = c - w / 2;
    if (left < 10)
        left = 10;
    if (c + w / 2 > 150)
        left = 150 - w;
    return left;
}

void RightView::sliderListenerClick() {
    intonation_.field->setText(QString::number(intonation_.slider->integerValue()));
    save(intonation_, "-singproAC");
}

void RightView::sliderListenerClick1() {
    pitch_.field->setText(QString::number(pitch_.slider->integerValue()));
    save(pitch_, "-singproBC");
}

// Stores only the given row but passes on both, because the audio manager takes the two values
// together. The closing refresh reads the stored value back through showRow.
void RightView::save(const Row& row, const char* suffix) {
    const auto prefix = keyPrefix();
    if (!prefix)
        return;
    UserDefaults::standard().setDouble(*prefix + suffix, row.slider->integerValue());
    AudioControl::devices().audioManager->changePitchFluctuation(float(intonation_.slider->integerValue()),
                                                                float(pitch_.slider->integerValue()));
    speakerChange();
}

// Strips everything but digits and minus signs, so "5a" becomes "5". Text that is still no number,
// such as a lone "-", stays in the field unsaved, which lets a negative number be typed.
void RightView::controlTextDidChange(TextField* field) {
    Row& row = field == intonation_.field ? intonation_ : pitch_;
    const double range = field == intonation_.field ? maxPos1 : maxPos2;
    QString text = field->text();
    text.remove(QRegularExpression("[^0-9-]"));
    if (text != field->text())
        field->setText(text);
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    if (!isNumber)
        return;
    // With a range of 50, a typed 80 becomes "50.0", and the slider is set from that text. setText
    // does not emit textEdited, so the rewrite does not re-enter this method.
    if (value > range)
        field->setText(QString::number(range, 'f', 1));
    else if (value < -range)
        field->setText(QString::number(-range, 'f', 1));
    row.slider->setDoubleValue(field->text().toDouble());
    save(row, &row == &intonation_ ? "-singproAC" : "-singproBC");
}

// With both own values deleted, the refresh falls back to the calibration results already held; no
// new calibration runs here.
void RightView::resetAdjustments() {
    const auto prefix = keyPrefix();
    if (!prefix)
        return;
    UserDefaults::standard().remove(*prefix + "-singproAC");
    UserDefaults::standard().remove(*prefix + "-singproBC");
    speakerChange();
    AudioControlServices::current().feedback->showToast("Automatic calibration successful");
}

void RightView::recordAgain() {
    NotificationCenter::defaultCenter().post("SelectSetting");
}
