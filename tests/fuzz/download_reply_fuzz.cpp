// The reply to a download request, as both downloaders judge it: the status, the offset asked
// for, the bytes received so far, then "Content-Range" and "Content-Length" lines. Properties:
// the share each dialog shows lies in 0…1; the installer's bar (bytes written of the whole the
// reply gives) never runs back as bytes arrive, is empty before any and full at the whole.
#include "DownloadManager.h"
#include "FileDownload.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int status = input.take<uint16_t>() % 700;
    const auto offset = input.take<qint64>();
    const auto received = input.take<qint64>();
    const QList<QByteArray> lines = input.rest().split('\n');
    const QByteArray contentRange = lines.value(0), contentLength = lines.value(1);
    for (const ReplyPlan& plan : {DownloadManager::planReply(status, offset, contentRange, contentLength),
                                  FileDownload::planReply(status, offset, contentRange, contentLength)}) {
        const double fraction = fileFraction(plan.append ? offset : 0, received, contentLengthOf(contentLength));
        require(fraction >= 0.0 && fraction <= 1.0, "a download's share lies in 0…1");
    }
    const qint64 total = FileDownload::planReply(status, offset, contentRange, contentLength).total;
    const double bar = fileFraction(0, received, total), earlier = fileFraction(0, received / 2, total);
    require(bar >= 0.0 && bar <= 1.0 && (received < 0 || earlier <= bar), "the installer's bar only grows");
    require(fileFraction(0, 0, total) == 0.0 && (total <= 0 || fileFraction(0, total, total) == 1.0),
            "the installer's bar is empty before any byte and full at the whole");
    return 0;
}
