/*
 * Builds the notes window's content over the model fixture's store, with fakes in place of the
 * desktop services. A test sets the fakes up, calls open(), acts on the controller and reads the
 * fakes, the list or the store afterwards. The inherited helpers follow the controller's model
 * while there is one.
 */
#pragma once
#include "app/notes/notes_window_services.h"
#include "app/notes/view_controller.h"
#include "platform/alerts.h"
#include "platform/file_panels.h"
#include "platform/login_items.h"
#include "platform/pasteboard.h"
#include "tests/app/notes_model_fixture.h"

#include <deque>
#include <memory>

namespace testsupport {

class FakePasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return count; }
    std::optional<QString> plainText() const override { return text; }
    std::optional<QString> text;
    // Does not follow the text: a test that replaces the text has to change this itself for the
    // count to differ.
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
    // Save and open panels draw on one queue, in the order they run, and a cancelled request is
    // recorded too.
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
class NotesWindowFixture : public NotesModelFixture {
protected:
    // The controller goes before the store it works on. The base constructor also calls close(),
    // but reaches its own version, as this class's members do not exist yet.
    void close() override {
        controller.reset();
        NotesModelFixture::close();
    }

    NotesWindowServices services() {
        return {*store, defaults, pasteboard, clock, filePanels, alerts, loginItems, false};
    }

    ViewController& open() {
        controller = std::make_unique<ViewController>(services());
        controller->resize(1000, 700);
        controller->show();
        return *controller;
    }

    const NotesModel& shown() const override { return controller ? controller->model() : *model; }

    FakePasteboard pasteboard;
    FakeFilePanels filePanels;
    testsupport::RecordingAlerts alerts;
    FakeLoginItems loginItems;
    // Declared last, so it is destroyed before the fakes above it.
    std::unique_ptr<ViewController> controller;
};

}  // namespace testsupport
