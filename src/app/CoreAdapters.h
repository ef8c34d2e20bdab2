#pragma once
// The main window's services implemented by the core: the protocol's workers and requests,
// the settings store, and the buddy-list helpers.
#include "ui/main/MainServices.h"

#include <functional>

namespace parloo {

class OptionsStore;

class CoreSession final : public SessionControl {
public:
    // `startBanner` starts the banner rotator (at most once a run; it keeps count itself);
    // `signingIn` is called on the interface thread before each sign-in worker starts.
    CoreSession(std::function<void()> startBanner, std::function<void()> signingIn)
        : m_startBanner(std::move(startBanner)), m_signingIn(std::move(signingIn))
    {}
    void StartSignInWorker() override;
    void StartBuddyListWorker() override;
    void StartChannelWorker() override;
    void CloseConnections() override;
    void SignOutFromInterface() override;
    QString LookUpPublicAddress() override;
    void PostToWall(const QString &userId, const QString &text) override;
    void ShareLink(const QString &link) override;
    void FetchRecentConversations(const QString &homePage) override;
    void ReportError(const QString &code, const QString &language) override;
    void StartBannerWorker() override;
    uint64_t SignInAttempt() override;

private:
    std::function<void()> m_startBanner;
    std::function<void()> m_signingIn;
};

class StoreSettings final : public MainSettings {
public:
    explicit StoreSettings(OptionsStore &store) : m_store(store) {}
    void SaveOptions() override;
    void LoadAccountView() override;
    bool NeedsPromotionQuestion(const QString &email) override;
    void StorePromotionAnswer(const QString &email, bool answer) override;
    bool WasAnnouncedToday(const QString &email) override;
    void MarkAnnouncedToday(const QString &email) override;
    void LoadMainWindowSize(int &width, int &height) override;
    void SaveMainWindowSize(int width, int height) override;
    PasswordNotKept AccountPasswordKept() override { return m_store.AccountPasswordKept(); }

private:
    OptionsStore &m_store;
};

class ProtocolLookup final : public BuddyLookup {
public:
    QString BuddyNameFromInfo(const QString &userId, const QString &info) override;
    void MarkSignOn(const QStringList &names) override;
};

// Twelve upper-case hexadecimal digits: the last six bytes of a new random GUID.
QString NewClientId();

}  // namespace parloo
