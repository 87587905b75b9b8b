#include "PurchaseRecordView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

#include "NetworkManager.h"
#include "NotificationCenter.h"

#include <QJsonArray>
#include <QPointer>

void PurchaseRecordView::getBuyedSpeakers() {
    NetworkManager::request(
        true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, QString("/api/rvc/getBuyedSpeakers"),
        QJsonObject{{"page", 1}, {"pageSize", 1000}}, std::nullopt, std::nullopt, {},
        [this, alive = QPointer<PurchaseRecordView>(this)](const NetResult& result) {
            if (!alive)
                return;
            const QJsonObject data = result.data && result.data->isObject() ? result.data->toObject() : QJsonObject();
            total_ = data.value("list").toArray().size();
            titleLabel_->setText(QString("Purchase history: %1 voices").arg(total_));
        });
}

void PurchaseRecordView::setupUI() {
    setLayerBackgroundColor(hexColor("#F7F8FA"));
    titleLabel_ = new Label("Purchase history");
    titleLabel_->setFont(Font::medium(14));
    titleLabel_->setTextColor(hexColor("#94919E"));
    addSubview(titleLabel_);
    Anchors(titleLabel_).center();
    NotificationCenter::defaultCenter().addObserver(this, "BuySpeakerSucess", [this](const QVariant&) { getBuyedSpeakers(); });
}
