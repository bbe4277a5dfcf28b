/*
 * Defines the row's content stack with default construction; its stacking behaviour is inherited
 * from StackView.
 */
#include "reminders/KPReminderCellDetails.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCellDetails)

KPReminderCellDetails::KPReminderCellDetails() = default;
KPReminderCellDetails::~KPReminderCellDetails() = default;
