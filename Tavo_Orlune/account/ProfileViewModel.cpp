/*
 * Holds the profile overlay's state and fills it from one ProfileService fetch. loadProfile and
 * refreshProfile differ only in the forceRefresh flag and the error prefix, and both go through
 * fetch. fetch raises the loading flag and clears the old message before the request, then applies
 * the service's answer.
 */
#include "account/ProfileViewModel.h"
#include "account/ProfileService.h"

ProfileViewModel::ProfileViewModel(ProfileService *service, QObject *parent)
    : QObject(parent)
    , m_profileService(service)
{
    Q_ASSERT(service);
}

void ProfileViewModel::setUserProfile(const std::optional<UserProfile> &profile)
{
    // Emits on every call, even when the profile is unchanged, unlike the loading and message
    // setters.
    m_userProfile = profile;
    Q_EMIT userProfileChanged();
}

void ProfileViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ProfileViewModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void ProfileViewModel::loadProfile()
{
    fetch(false, QStringLiteral("Failed to fetch profile: "));
}

void ProfileViewModel::refreshProfile()
{
    fetch(true, QStringLiteral("Failed to refresh profile: "));
}

void ProfileViewModel::fetch(bool forceRefresh, const QString &otherErrorPrefix)
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    m_profileService->fetchProfile(forceRefresh, this, [this, otherErrorPrefix](const ProfileResult &result) {
        if (result.ok()) {
            setUserProfile(result.profile);
        } else {
            const ProfileFailure &failure = *result.failure;
            // Profile errors show as they are; any other failure gets the caller's prefix, e.g.
            // "Failed to refresh profile: " plus the failure's description.
            setErrorMessage(failure.isProfileError() ? failure.description() : otherErrorPrefix + failure.description());
        }
        setLoading(false);
    });
}
