#pragma once
// Stand-ins for the platform services a notes window needs, and a store
// opener, for benchmarks that run the real window over a store of their own.
#include "app/notes/notes_window_services.h"
#include "platform/alerts.h"
#include "platform/clock.h"
#include "platform/file_panels.h"
#include "platform/login_items.h"
#include "platform/pasteboard.h"
#include "platform/settings_store.h"
#include "store/note_store.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace benchwindow {

class NoPasteboard final : public platform::GeneralPasteboard {
public:
    long changeCount() const override { return 0; }
    std::optional<QString> plainText() const override { return std::nullopt; }
};
// Answers every save panel with `savePath` and every open panel with
// `openPath`, when set.
class NoPanels final : public platform::FilePanels {
public:
    std::optional<std::string> runSavePanel(const platform::FilePanelRequest&) override { return savePath; }
    std::optional<std::string> runOpenPanel(const platform::FilePanelRequest&) override { return openPath; }
    std::optional<std::string> savePath;
    std::optional<std::string> openPath;
};
class NoAlerts final : public platform::Alerts {
public:
    // Printed, so that a benchmark's output shows what the user was told.
    int run(const platform::AlertRequest& request) override {
        std::printf("alert: %s %s\n", request.message.c_str(), request.informativeText.c_str());
        return answer;
    }
    int answer = 0;  // the button pressed
};
class NoLoginItems final : public platform::LoginItems {
public:
    bool setLoginItemEnabled(const QString&, bool) override { return true; }
    QVariant userLaunchJobs() override { return QVariantList(); }
};

class Fakes {
public:
    explicit Fakes(const QString& folder) : defaults(QDir(folder).filePath("Quillarium.conf")) {
        defaults.setString(QStringLiteral("onboardingState"), QStringLiteral("done"));
    }
    NotesWindowServices services(NoteStoreContainer& store) {
        return {store, defaults, pasteboard, platform::SystemClock::instance(), panels, alerts, loginItems, true};
    }
    platform::IniUserDefaults defaults;
    NoPasteboard pasteboard;
    NoPanels panels;
    NoAlerts alerts;
    NoLoginItems loginItems;
};

inline std::unique_ptr<NoteStoreContainer> openStore(const std::string& path) {
    StoreError error;
    auto store = NoteStoreContainer::open(path, &error);
    if (!store) {
        std::fprintf(stderr, "cannot open the store: %s\n", error.description.c_str());
        std::exit(1);
    }
    return store;
}

}  // namespace benchwindow
