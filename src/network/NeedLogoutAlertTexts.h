#pragma once
// Texts and look of the notice shown when the service ends the session because the
// account signed in on another device. The application shell builds the dialog from these.

namespace NeedLogoutAlertTexts {
inline constexpr const char* title = "Account abnormal login";
inline constexpr const char* message = "Your account has been logged in on another device,\nplease log in again!";
inline constexpr const char* button = "OK";
inline constexpr const char* iconName = "main_CodeError_icon";
inline constexpr const char* titleColor = "#0A1629";
inline constexpr const char* messageColor = "#000000";
inline constexpr const char* buttonColor = "#4D58FE";
inline constexpr int width = 390;
inline constexpr int height = 231;
}  // namespace NeedLogoutAlertTexts
