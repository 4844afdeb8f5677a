#pragma once
#include "platform/timers.h"
#include "store/note_store_container.h"
#include "store/store_error.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

// Opening the note store at start, making its folder, without holding up
// the caller. What is worth waiting for (another process holds the store,
// its folder cannot be made, its disk or folder cannot be written or has no
// room for the files SQLite makes next to it) is tried again every tenth of
// a second on the timers it is given. Once the wait has lasted a second its
// cause is told, and told again after every try, so a changed cause shows,
// with the copies of the notes earlier runs left outside the store.
// Everything else ends the opening at once, with the store or the error.
class StoreOpening {
public:
    static constexpr double kTryAgainEvery = 0.1;
    static constexpr double kTellWaitAfter = 1.0;

    // Tries once; waits when that is worth it.
    StoreOpening(std::string path, platform::TimerService& timers);
    StoreOpening(const StoreOpening&) = delete;
    StoreOpening& operator=(const StoreOpening&) = delete;

    // False while the opening waits.
    bool ended() const { return !tryAgain_; }
    // Called once, when a wait ends with the store or a failure not worth
    // waiting for.
    std::function<void()> onEnded;
    // The cause of the wait in words, with what ends it.
    std::function<void(const QString& cause)> onTell;
    // Gives up waiting (the user quits); the opening ends without a store.
    void stop();

    // The store once it is open; the failure when the opening ended
    // without one.
    std::unique_ptr<NoteStoreContainer> takeStore() { return std::move(store_); }
    const StoreError& error() const { return error_; }
    // The one folder or file at fault, in words; empty when another process
    // holds the store or the failure has another cause.
    const std::string& problem() const { return problem_; }

private:
    void attempt();
    bool worthWaiting() const { return !store_ && (error_.busy() || !problem_.empty()); }
    QString cause() const;
    void tryAgain();

    std::string path_;
    platform::TimerService& timers_;
    std::unique_ptr<NoteStoreContainer> store_;
    StoreError error_;
    std::string problem_;
    bool pathProblem_ = false;
    bool told_ = false;
    std::unique_ptr<platform::TimerHandle> tryAgain_;
    std::unique_ptr<platform::TimerHandle> tell_;
};
