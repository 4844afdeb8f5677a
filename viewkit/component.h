#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>

#include "viewkit/parameter_text.h"

namespace viewkit {

// An optional callback held in a Parameters record. Any two compare equal,
// so a record's defaulted == compares only its plain values.
template <class Signature>
class Callback : public std::function<Signature> {
public:
    using std::function<Signature>::function;
    Callback() = default;
    friend bool operator==(const Callback&, const Callback&) { return true; }
};

// A class name as a template argument, for Model::type().
template <std::size_t N>
struct TypeName {
    constexpr TypeName(const char (&name)[N]) { std::copy_n(name, N, value); }
    char value[N];
};

// The plain-data description of a component: an optional identifier and the
// values it shows. An absent id never equals "".
template <class Parameters, TypeName Name>
struct ComponentModel {
    std::optional<QString> id;
    Parameters parameters;

    ComponentModel() = default;
    ComponentModel(Parameters values) : parameters(std::move(values)) {}
    ComponentModel(std::optional<QString> identifier, Parameters values)
        : id(std::move(identifier)), parameters(std::move(values)) {}

    static QString type() { return QString::fromLatin1(Name.value); }
    bool operator==(const ComponentModel&) const = default;
};

template <class M>
concept QuillViewModel = requires(const M& model) {
    { model.id } -> std::convertible_to<std::optional<QString>>;
    { M::type() } -> std::convertible_to<QString>;
};

// The box every component is: optionally filled, bordered and rounded.
//
// A component is built in a fixed order: its children and text styles (its
// members), its parameters, then setUpViews(), setUpConstraints() and
// update(), each once; the concrete class calls build() as the last step of
// its constructor. Note that update() here re-applies the parameters to the
// children; a repaint is QWidget::update().
class Component : public QWidget {
public:
    void setFillColor(std::optional<QColor> color);
    void setBorderColor(std::optional<QColor> color);
    void setBorderWidth(double width);
    void setCornerRadius(double radius);
    const std::optional<QColor>& fillColor() const { return fillColor_; }
    double cornerRadius() const { return cornerRadius_; }

protected:
    Component();

    void build();
    virtual void setUpViews() {}
    virtual void setUpConstraints() {}
    virtual void update() {}

    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> fillColor_;
    std::optional<QColor> borderColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    bool built_ = false;
};

// A component driven by one Parameters record: writing an unequal record
// re-applies it in full; an equal one (also one that differs only in its
// callbacks, or in the normalisation form of a Text) is stored without any
// work, and callbacks are looked up in the record when their event fires.
template <class P>
class ComponentOf : public Component {
public:
    using Parameters = P;

    P parameters() const { return parameters_; }
    void setParameters(P values) {
        const bool changed = !(values == parameters_);
        parameters_ = std::move(values);
        if (changed) update();
    }

protected:
    explicit ComponentOf(P values) : parameters_(std::move(values)) {}

    // The per-field convenience setters.
    template <class T, class V>
    void setField(T P::*field, V&& value) {
        // Compared as the field's own type, so a Text field compares by
        // canonical equivalence also when given a plain QString.
        T candidate(std::forward<V>(value));
        if (parameters_.*field == candidate) return;
        P values = parameters_;
        values.*field = std::move(candidate);
        setParameters(std::move(values));
    }
    template <class Signature>
    void setCallback(Callback<Signature> P::*field, Callback<Signature> callback) {
        P values = parameters_;
        values.*field = std::move(callback);
        setParameters(std::move(values));
    }
    const P& current() const { return parameters_; }

private:
    P parameters_;
};

}  // namespace viewkit
