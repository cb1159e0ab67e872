/*
 * Gives the abstract interface's virtual destructor its one out-of-line definition.
 */
#include "onboarding/ProfileCoordinator.h"

ProfileCoordinator::~ProfileCoordinator() = default;
