/*
 * Defines the find bar's record and component. The record pairs the query text with five
 * callbacks; getters and setters work on that record through the base class, and update() connects
 * widget events to the callbacks in it.
 */
#pragma once
#include "app/panels/plain_box.h"
#include "viewkit/colored_button.h"
#include "viewkit/text_input.h"

struct NoteSearchHeaderParameters {
    viewkit::Text queryText;
    viewkit::Callback<void(const QString&)> onChangeQueryText;
    // Submit brings no text with it, so the owner must have kept the query that onChangeQueryText
    // reported.
    viewkit::Callback<void()> onSubmitQuery;
    viewkit::Callback<void()> onDismiss;
    viewkit::Callback<void()> onFindNext;
    viewkit::Callback<void()> onFindPrevious;
    // Callbacks are compared too, so a new field needs a type with ==.
    bool operator==(const NoteSearchHeaderParameters&) const = default;
};

// The find bar above the editor: a controlled search field, "◀" and "▶" for
// the previous and next match, and "Done". It only reports; its owner
// searches.
class NoteSearchHeader final : public viewkit::ComponentOf<NoteSearchHeaderParameters> {
public:
    using Model = viewkit::ComponentModel<NoteSearchHeaderParameters, "NoteSearchHeader">;

    explicit NoteSearchHeader(Parameters parameters = {});
    // Explicit, so a plain string never turns into a widget by implicit conversion.
    explicit NoteSearchHeader(const QString& queryText);

    const QString& queryText() const { return current().queryText; }
    void setQueryText(const QString& value) { setField(&Parameters::queryText, value); }
    void setOnChangeQueryText(viewkit::Callback<void(const QString&)> f) { setCallback(&Parameters::onChangeQueryText, std::move(f)); }
    void setOnSubmitQuery(viewkit::Callback<void()> f) { setCallback(&Parameters::onSubmitQuery, std::move(f)); }
    void setOnDismiss(viewkit::Callback<void()> f) { setCallback(&Parameters::onDismiss, std::move(f)); }
    void setOnFindNext(viewkit::Callback<void()> f) { setCallback(&Parameters::onFindNext, std::move(f)); }
    void setOnFindPrevious(viewkit::Callback<void()> f) { setCallback(&Parameters::onFindPrevious, std::move(f)); }

    // Set once in the constructor and owned through Qt's parent links once the layouts have taken
    // them in; deleting one by hand would leave its pointer dangling.
    PlainBox* const horizontalContainerView;
    PlainBox* const inputContainerView;
    viewkit::TextInput* const searchTextInputView;
    PlainBox* const spacer1View;
    viewkit::ColoredButton* const previousButtonView;
    PlainBox* const spacerSmallView;
    viewkit::ColoredButton* const nextButtonView;
    PlainBox* const spacer2View;
    viewkit::ColoredButton* const doneButtonView;
    PlainBox* const horizontalDividerView;

protected:
    void setUpViews() override;
    void setUpConstraints() override;
    void update() override;
};
