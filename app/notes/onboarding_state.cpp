/*
 * Maps the onboarding state to the word kept in the user defaults and back, so the reader must
 * compare against exactly the words the writer stores.
 */
#include "app/notes/onboarding_state.h"

#include "platform/settings_store.h"

QString onboardingStateName(OnboardingState state) {
    switch (state) {
    case OnboardingState::firstNote: return QStringLiteral("firstNote");
    case OnboardingState::done: return QStringLiteral("done");
    case OnboardingState::welcome: break;
    }
    return QStringLiteral("welcome");
}

OnboardingState readOnboardingState(const platform::UserDefaults& defaults) {
    const std::optional<QString> value = defaults.stringForKey(QString::fromLatin1(kOnboardingStateKey));
    // An absent value is an empty optional, which equals neither string and so falls through to
    // welcome. The comparison is case-sensitive: "Done" counts as welcome too.
    if (value == QLatin1String("firstNote")) {
        return OnboardingState::firstNote;
    }
    if (value == QLatin1String("done")) {
        return OnboardingState::done;
    }
    return OnboardingState::welcome;
}

void writeOnboardingState(platform::UserDefaults& defaults, OnboardingState state) {
    defaults.setString(QString::fromLatin1(kOnboardingStateKey), onboardingStateName(state));
}
