/*
 * Defines a parameter record and the component that shows it. Values and callbacks travel together
 * in the record: getters read the current one, setters change one field of it through the base
 * class, and update() carries it into the child widgets.
 */
#pragma once
#include "app/panels/plain_box.h"
#include "viewkit/controlled_dropdown.h"
#include "viewkit/text_input.h"

#include <QStringList>

struct NoteInfoFooterParameters {
    viewkit::Text titleText;
    viewkit::TextList languageIds;
    qint64 selectedLanguageIndex = 0;
    viewkit::Callback<void(const QString&)> onChangeTitleText;
    viewkit::Callback<void(qint64)> onChangeLanguageIndex;
    // Carries no text: the owner knows the title from the earlier onChangeTitleText calls.
    viewkit::Callback<void()> onSubmit;
    viewkit::Callback<void()> onEscape;
    // Compares field by field, callbacks included, so a new field's type needs its own ==.
    bool operator==(const NoteInfoFooterParameters&) const = default;
};

// The strip under the editor: the note's title in an editable field and its
// language in a dropdown. Both are controlled: an edit stays only when the
// owner writes the new value back.
class NoteInfoFooter final : public viewkit::ComponentOf<NoteInfoFooterParameters> {
public:
    using Model = viewkit::ComponentModel<NoteInfoFooterParameters, "NoteInfoFooter">;

    explicit NoteInfoFooter(Parameters parameters = {});
    NoteInfoFooter(const QString& titleText, const QStringList& languageIds, qint64 selectedLanguageIndex);

    // A reference into the record, not a copy; copy it to keep the value past a later change.
    const QString& titleText() const { return current().titleText; }
    void setTitleText(const QString& value) { setField(&Parameters::titleText, value); }
    const QStringList& languageIds() const { return current().languageIds; }
    void setLanguageIds(const QStringList& value) { setField(&Parameters::languageIds, value); }
    qint64 selectedLanguageIndex() const { return current().selectedLanguageIndex; }
    void setSelectedLanguageIndex(qint64 value) { setField(&Parameters::selectedLanguageIndex, value); }
    void setOnChangeTitleText(viewkit::Callback<void(const QString&)> f) { setCallback(&Parameters::onChangeTitleText, std::move(f)); }
    void setOnChangeLanguageIndex(viewkit::Callback<void(qint64)> f) { setCallback(&Parameters::onChangeLanguageIndex, std::move(f)); }
    void setOnSubmit(viewkit::Callback<void()> f) { setCallback(&Parameters::onSubmit, std::move(f)); }
    void setOnEscape(viewkit::Callback<void()> f) { setCallback(&Parameters::onEscape, std::move(f)); }

    // Each pointer is set once by the constructor. The layouts give the widgets their parents, and
    // a Qt parent deletes its children, so none is deleted here.
    PlainBox* const horizontalDividerView;
    PlainBox* const horizontalContainerView;
    PlainBox* const inputContainerView;
    viewkit::TextInput* const searchTextInputView;
    PlainBox* const spacer1View;
    PlainBox* const dropdownContainerView;
    viewkit::ControlledDropdown* const languageDropdownView;

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;
};
