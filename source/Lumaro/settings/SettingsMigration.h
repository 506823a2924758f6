#pragma once
// Moves an older version's settings into the product key, once per user.
namespace Settings {

// When the user has no product key yet, the first older key that exists is copied
// into it, and the folder values that only repeated the older version's machine-wide
// value are dropped. Independently, the Xcard picture values move into display
// profile 1 once ("XcardSettingMigrated"); the old values stay.
void MigrateOldVersions();

}
