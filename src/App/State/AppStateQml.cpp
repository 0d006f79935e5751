/*
 * Gives QML the preferences save error as a QString.
 */
#include "App/State/AppState.h"

namespace tarnwell {

QString AppState::preferencesSaveErrorQml() const
{
    // No error reads as an empty string; otherwise its bytes decode as UTF-8.
    return preferencesSaveError_
             ? QString::fromUtf8(preferencesSaveError_->data(), static_cast<qsizetype>(preferencesSaveError_->size()))
             : QString();
}

} // namespace tarnwell
