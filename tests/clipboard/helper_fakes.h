#pragma once
// Fakes of the services the clipboard helper uses, all on virtual time.
#include "clipboard/capture_store.h"
#include "clipboard/overlay_window.h"
#include "platform/focused_window.h"
#include "platform/hotkey.h"
#include "platform/keyboard_layout.h"
#include "platform/notifications.h"
#include "platform/synthetic_keys.h"
#include "tests/support/fake_timers.h"

#include <QMap>
#include <algorithm>
#include <gtest/gtest.h>
#include <QStringList>
#include <functional>
#include <list>
#include <vector>

namespace testsupport {

class FakeHotKeys final : public platform::GlobalHotKeys {
public:
    struct Live {
        platform::HotKeyCombo combo;
        OnKeyDown onKeyDown;
    };
    class Registration final : public platform::HotKeyRegistration {
    public:
        Registration(FakeHotKeys& owner, std::list<Live>::iterator live) : owner_(owner), live_(live) {}
        ~Registration() override { owner_.live.erase(live_); }
        platform::HotKeyCombo keyCombo() const override { return live_->combo; }

    private:
        FakeHotKeys& owner_;
        std::list<Live>::iterator live_;
    };

    std::unique_ptr<platform::HotKeyRegistration> registerHotKey(platform::HotKeyCombo combo, OnKeyDown onKeyDown,
                                                                 std::string* error) override {
        ++registrations;
        if (taken) {
            *error = "the combination is already taken by another program";
            return nullptr;
        }
        live.push_back({combo, std::move(onKeyDown)});
        return std::make_unique<Registration>(*this, std::prev(live.end()));
    }
    void onOrphanedPress(std::function<void(platform::HotKeyCombo)> pressed) override {
        orphaned = std::move(pressed);
    }
    // The user presses the registered combination, at the X server's time
    // `serverTimeMs` (0: unknown).
    void press(unsigned long serverTimeMs = 0) {
        ASSERT_EQ(live.size(), 1u);
        auto handler = live.front().onKeyDown;
        handler(serverTimeMs);
    }

    std::list<Live> live;
    // A press a released grab took before it was let go.
    std::function<void(platform::HotKeyCombo)> orphaned;
    int registrations = 0;
    bool taken = false;
};

class FakeSyntheticKeys final : public platform::SyntheticKeys {
public:
    void postControlKeystroke(unsigned keycode, unsigned heldKeycode, std::function<void(bool)> posted) override {
        heldKeycodes.push_back(heldKeycode);
        if (!sends) {
            posted(false);
            return;
        }
        keystrokes.push_back(keycode);
        posted(true);
        // The focused program reads the keystroke once it has gone out.
        if (onKeystroke) onKeystroke();
    }
    std::vector<unsigned> keystrokes;
    std::vector<unsigned> heldKeycodes;  // what each keystroke waited for
    bool sends = true;                   // false: as without XTEST, or a key stuck down
    std::function<void()> onKeystroke;  // the focused program reacting, e.g. copying
};

class FakeKeyboardLayout final : public platform::KeyboardLayout {
public:
    QString characterForKeycode(unsigned keycode) const override { return characters.value(keycode); }
    void watchChanges(std::function<void()> changed) override { this->changed = std::move(changed); }
    QMap<unsigned, QString> characters;
    std::function<void()> changed;  // the server says the layout changed
};

// A program with the focus: a terminal or not, with its own selection.
class FakeFocusedWindow final : public platform::FocusedWindow {
public:
    bool isTerminal() override { return terminal; }
    std::optional<std::string> notLocal() override { return remote; }
    void readOwnSelection(SelectionRead done) override { done(selection); }
    bool terminal = false;
    std::optional<std::string> remote;  // why its program cannot be looked at from here
    std::optional<QString> selection;
};

class FakeNotificationCenter final : public platform::DistributedNotificationCenter {
public:
    class Observation final : public platform::NotificationObservation {};
    void post(const QString& name, const QString& object) override {
        if (onPost) onPost(name);
        posted.append(name + " " + object);
    }
    std::unique_ptr<platform::NotificationObservation> observe(
        const QString& name, std::function<void(const QString&)> handler) override {
        observers.insert(name, std::move(handler));
        return std::make_unique<Observation>();
    }
    void deliver(const QString& name) {
        for (auto& handler : observers.values(name)) handler("test");
    }
    QStringList posted;
    QMultiMap<QString, std::function<void(const QString&)>> observers;
    std::function<void(const QString& name)> onPost;
};

// Records what the helper does to the toast, with the virtual time of each
// step; a fade finishes after its duration on the fake timers, whatever
// fades follow it.
class FakeOverlay final : public clipboard::OverlayWindow {
public:
    FakeOverlay(FakeTimerService& timers, const FakeClock& clock, QStringList& log)
        : timers_(timers), clock_(clock), log_(log) {}
    void placeOnScreen() override { record("place"); }
    void orderFront() override {
        visible = true;
        record("front");
    }
    void orderOut() override {
        visible = false;
        record("out");
    }
    void animateAlpha(double alpha, double duration, std::function<void()> completion) override {
        record(QString("fade %1 over %2").arg(alpha).arg(duration));
        pending_.push_back(timers_.after(duration, [this, alpha, completion] {
            this->alpha = alpha;
            if (completion) completion();
        }));
    }
    bool visible = false;
    double alpha = 0;

private:
    void record(const QString& what) {
        log_.append(QString("%1 %2").arg(clock_.monotonicSeconds() - start_, 0, 'f', 2).arg(what));
    }
    FakeTimerService& timers_;
    const FakeClock& clock_;
    QStringList& log_;
    double start_ = clock_.monotonicSeconds();
    std::vector<std::unique_ptr<platform::TimerHandle>> pending_;
};

// A note store that keeps the notes in memory and can be told to fail.
class FakeCaptureStore final : public clipboard::CaptureStore {
public:
    clipboard::SaveOutcome insertAndSave(const clipboard::CapturedNote& note, StoreError* error) override {
        ++attempts;
        if (onSave) onSave(note);
        if (failSaves || busy) {
            *error = {"The database is locked.", "{NSSQLiteErrorDomain = 5}",
                      busy ? StoreFault::Busy : StoreFault::Other};
            return clipboard::SaveOutcome::Failed;
        }
        if (std::exchange(unconfirmNext, false)) {
            *error = {"The note store's file was replaced during the save.", "", StoreFault::Other};
            return clipboard::SaveOutcome::Unconfirmed;
        }
        const auto same = [&](const clipboard::CapturedNote& stored) { return stored.id == note.id; };
        if (note.mayBeStored && std::any_of(notes.begin(), notes.end(), same))
            return clipboard::SaveOutcome::AlreadyStored;
        notes.push_back(note);
        return clipboard::SaveOutcome::Saved;
    }
    // Handed over once, as a store that let go of a file gone from the path.
    std::vector<clipboard::CapturedNote> takeLeftBehind() override { return std::exchange(leftBehind, {}); }
    QStringList bodies() const {
        QStringList out;
        for (const auto& note : notes) out.append(note.body);
        return out;
    }
    std::vector<clipboard::CapturedNote> notes;
    std::vector<clipboard::CapturedNote> leftBehind;
    std::function<void(const clipboard::CapturedNote&)> onSave;  // before each save is tried
    bool failSaves = false;  // as a broken store
    bool busy = false;       // as a store another writer holds
    bool unconfirmNext = false;  // the next save goes into a file that left the path
    int attempts = 0;
};

}  // namespace testsupport
