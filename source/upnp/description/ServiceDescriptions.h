#pragma once
// The three service descriptions the device serves, each built once on first use
// and kept for the life of the process. ConnectionManager and ContentDirectory are
// generated from the action table (rows 1-5 and 6-19; in-arguments, then
// out-arguments, in table order), so the description served and the actions run can
// never disagree; their state tables and allowed values follow the service templates.
// The PersonalVideoRecorder description is fixed data: the server runs none of its
// actions.
#include "upnp/UpnpServiceTable.h"

#include <string>

// usiConnectionManager, usiContentDirectory or usiPersonalVideoRecorder; any other
// index gives an empty text.
const std::string& ServiceDescriptionText(UpnpServiceIndex service);
