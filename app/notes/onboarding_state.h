#pragma once
#include <QString>

namespace platform {
class UserDefaults;
}

// Where a new user stands, kept under "onboardingState"; an absent or
// unknown value counts as welcome.
enum class OnboardingState { welcome, firstNote, done };

OnboardingState readOnboardingState(const platform::UserDefaults& defaults);
void writeOnboardingState(platform::UserDefaults& defaults, OnboardingState state);
QString onboardingStateName(OnboardingState state);

inline constexpr const char* kOnboardingStateKey = "onboardingState";
inline constexpr const char* kNoteListVisibleKey = "noteListVisible";
inline constexpr const char* kLaunchHelperAtLoginKey = "launchHelperAtLogin";
