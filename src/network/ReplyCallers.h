#pragma once
// The callers waiting for one reply. A caller may join while the reply is handed out (its closure
// starts a load that shares this one): each round takes the list as it stands, so no running
// closure lives in a list that grows, and those who joined meanwhile are served by the next round.

#include <QList>
#include <functional>
#include <utility>

template <class... Args>
class ReplyCallers {
public:
    using Callback = std::function<void(Args...)>;

    void add(Callback callback) { waiting_.append(std::move(callback)); }

    // Calls every waiting callback once (absent ones are skipped), those who join meanwhile included.
    void handOut(Args... args) {
        while (!waiting_.isEmpty())
            for (const Callback& callback : std::exchange(waiting_, {}))
                if (callback)
                    callback(args...);
    }

private:
    QList<Callback> waiting_;
};
