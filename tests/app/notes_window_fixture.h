#pragma once
#include "app/notes/notes_window_services.h"
#include "app/notes/notes_model.h"
#include "app/notes/view_controller.h"
#include "platform/alerts.h"
#include "platform/file_panels.h"
#include "platform/login_items.h"
#include "platform/pasteboard.h"
#include "store/note_store.h"
#include "tests/platform/fake_desktop_services.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <QUndoStack>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace testsupport {

class FakePasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return count; }
    std::optional<QString> plainText() const override { return text; }
    std::optional<QString> text;
    long count = 0;
};

// Answers each panel with the next queued path; nothing queued: cancelled.
class FakeFilePanels final : public platform::FilePanels {
public:
    std::optional<std::string> runSavePanel(const platform::FilePanelRequest& request) override { return answer(request); }
    std::optional<std::string> runOpenPanel(const platform::FilePanelRequest& request) override { return answer(request); }
    std::deque<std::optional<std::string>> answers;
    std::vector<platform::FilePanelRequest> requests;

private:
    std::optional<std::string> answer(const platform::FilePanelRequest& request) {
        requests.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto next = answers.front();
        answers.pop_front();
        return next;
    }
};

class FakeLoginItems final : public platform::LoginItems {
public:
    bool setLoginItemEnabled(const QString&, bool value) override {
        if (succeed) enabled = value;
        return succeed;
    }
    QVariant userLaunchJobs() override { return QVariantList(); }
    bool succeed = true;
    bool enabled = false;
};

// A notes window content over its own store in a temporary folder, with
// every service faked.
class NotesWindowFixture : public ::testing::Test {
protected:
    NotesWindowFixture() {
        resetStore();
        defaults.setString(QStringLiteral("onboardingState"), QStringLiteral("done"));
    }

    // Closes the window and starts over with an empty store.
    void resetStore() {
        controller.reset();
        store.reset();
        dir = std::make_unique<TempDir>();
        StoreError error;
        store = NoteStoreContainer::open(dir->file("Quillarium.sqlite"), &error);
        EXPECT_TRUE(store) << error.description;
    }

    NotesWindowServices services() {
        return {*store, defaults, pasteboard, clock, filePanels, alerts, loginItems, false};
    }

    // Adds notes to the store directly, as another program would.
    void seed(const std::vector<std::tuple<QString, double, bool>>& notes) {
        auto context = store->newBackgroundContext();
        for (const auto& [id, modifiedAt, pinned] : notes) {
            NotePtr note = Note::init(*context, id, modifiedAt, modifiedAt, "body of " + id,
                                      QStringLiteral("Plain Text"), QString());
            note->pinned = pinned;
        }
        saveContext(*context);
    }

    ViewController& open() {
        controller = std::make_unique<ViewController>(services());
        controller->resize(1000, 700);
        controller->show();
        return *controller;
    }

    QStringList listedIds() const {
        QStringList ids;
        for (const NotePtr& note : controller->model().notes()) ids << note->id.value_or("?");
        return ids;
    }

    QStringList storedIds() {
        auto context = store->newBackgroundContext();
        QStringList ids;
        for (const NotePtr& note : fetchNotes(*context)) ids << note->id.value_or("?");
        return ids;
    }

    NotePtr storedNote(const QString& id) {
        auto context = store->newBackgroundContext();
        for (const NotePtr& note : fetchNotes(*context)) {
            if (note->id == id) return note;
        }
        return nullptr;
    }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<NoteStoreContainer> store;
    FakeUserDefaults defaults;
    FakePasteboard pasteboard;
    FakeClock clock;
    FakeFilePanels filePanels;
    testsupport::RecordingAlerts alerts;
    FakeLoginItems loginItems;
    std::unique_ptr<ViewController> controller;
};

}  // namespace testsupport
