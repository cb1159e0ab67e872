/*
 * Builds the onboarding container. A zero-margin grid layout holds one step view at a time in cell
 * (0,0), so an outgoing step and an incoming step overlap while they cross-fade. The constructor
 * creates the view model from the profile's e-mail, using an empty string when there is no
 * profile. It then connects the model's currentStepChanged to showStep and shows the current step
 * at once. showStep fades out the previous view and builds the new one, with callbacks that either
 * drive the model or set the authentication status.
 */
#include "onboarding/OnboardingContainerView.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/PersonalInfoStepView.h"
#include "onboarding/ProfessionalInfoStepView.h"
#include "account/Auth0Manager.h"
#include "account/AuthenticationManager.h"
#include "theme/Animations.h"
#include "theme/ScaleFadeTransition.h"

#include <QGridLayout>

namespace {
// Moving between steps cross-fades the two cards, each scaled from or to 0.95.
constexpr int kStepMs = 300;
constexpr qreal kStepScale = 0.95;

// Returns no picture when the identity has no user profile; otherwise passes on the profile's
// picture, which each step view uses to load its round image.
std::optional<QString> picture(Auth0Manager *identity)
{
    if (const auto profile = identity->userProfile())
        return profile->picture;
    return std::nullopt;
}
}

OnboardingContainerView::OnboardingContainerView(AuthenticationManager *auth, Auth0Manager *identity, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_identity(identity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const auto profile = identity->userProfile();
    m_viewModel = new OnboardingViewModel(profile ? profile->email : QString(), this);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_viewModel, &OnboardingViewModel::currentStepChanged, this, &OnboardingContainerView::showStep);
    showStep(m_viewModel->currentStep());
}

OnboardingContainerView::~OnboardingContainerView() = default;

void OnboardingContainerView::showStep(int step)
{
    // The old step may be the sender of this change (its Next or Back): it goes on a later
    // turn, after its fade-out, and takes no input meanwhile.
    if (QWidget *old = m_stepView) {
        ScaleFadeTransition::remove(old, kStepScale, kStepMs, Animations::easeInOut(), [old] {
            old->hide();
            old->deleteLater();
        });
    }
    OnboardingViewModel *model = m_viewModel;
    QWidget *view = nullptr;
    // Steps other than 1 and 2 build nothing: m_stepView becomes null, and the early return leaves
    // the grid empty once the old view has faded.
    if (step == 1) {
        view = new PersonalInfoStepView(
            model, [model] { model->nextStep(); }, [model] { model->quitOnboarding(); }, picture(m_identity), this);
    } else if (step == 2) {
        AuthenticationManager *auth = m_auth;
        // Step 2's accept action sets the authentication status to completed instead of advancing
        // the model, so this container never moves the model past step 2 itself.
        ProfessionalInfoStepView::Actions actions{[auth] { auth->setAuthStatus(AuthenticationStatus::completed); },
                                                  [model] { model->previousStep(); },
                                                  [model] { model->quitOnboarding(); }};
        view = new ProfessionalInfoStepView(model, auth, actions, picture(m_identity), this, this);
    }
    m_stepView = view;
    if (!view)
        return;
    // The old and new views go into the same grid cell, centred, so they overlap during the
    // cross-fade instead of stacking.
    static_cast<QGridLayout *>(layout())->addWidget(view, 0, 0, Qt::AlignCenter);

    ScaleFadeTransition::insert(view, kStepScale, kStepMs, Animations::easeInOut());
    view->show();
}
