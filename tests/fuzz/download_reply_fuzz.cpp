// The reply to a download request, as both downloaders judge it: the status, the offset asked
// for, the bytes received so far, then "Content-Range" and "Content-Length" lines.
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
        if (!(fraction >= 0.0 && fraction <= 1.0))
            __builtin_trap();  // the dialog shows this as a share of the whole
    }
    return 0;
}
