#pragma once
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

// What a save or open panel asks for: its title and the file extensions it
// offers (without the dot; empty: any file).
struct FilePanelRequest {
    std::string title;
    std::vector<std::string> allowedFileTypes;
};

// Modal save and open panels behind an interface, so that tests answer them.
// Each returns the chosen path, or nothing when the user cancelled.
class FilePanels {
public:
    virtual ~FilePanels() = default;
    virtual std::optional<std::string> runSavePanel(const FilePanelRequest& request) = 0;
    virtual std::optional<std::string> runOpenPanel(const FilePanelRequest& request) = 0;
};

// QFileDialog. A saved file gets the first allowed extension when the user
// typed a name without one. Each panel opens in the folder of the file last
// chosen in one, else (none yet, or gone) in the home folder: never in the
// working folder of whoever started the program.
class QtFilePanels final : public FilePanels {
public:
    explicit QtFilePanels(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> runSavePanel(const FilePanelRequest& request) override;
    std::optional<std::string> runOpenPanel(const FilePanelRequest& request) override;
    void setParent(QWidget* parent) { parent_ = parent; }

private:
    std::optional<std::string> run(const FilePanelRequest& request, bool saving);

    QWidget* parent_;
    std::string lastFolder_;
};

// "Name (*.csv *.json)" from a list of extensions; empty list: all files.
std::string fileDialogFilter(const std::vector<std::string>& allowedFileTypes);

// The path with the first allowed extension added when it has none of them.
std::string withAllowedExtension(const std::string& path, const std::vector<std::string>& allowedFileTypes);

}  // namespace platform
