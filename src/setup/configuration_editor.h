#pragma once

#include <string_view>

#include "setup/setup.h"

namespace nuv {

// Shown on row 25 when NUV.CNF could not be written, before NUVC leaves.
constexpr std::string_view kNotSavedMessage = "Configuration Not Saved  \xFE  Press Any Key";

// NUVC from start to end: reads NUV.CNF or makes up the record, saves rows
// 14 to 25, draws the form, runs the fields until Esc, stores the record
// and puts the screen and the cursor back.
void RunConfigurationEditor(Setup& setup);

// The steps before the first key: display, cursor, record, saved rows, form.
void StartSetup(Setup& setup);
// The form's field travel until Esc.
void RunForm(Setup& setup);
// Stores the record (with a message when that fails) and restores the
// screen and the cursor.
void SaveAndLeave(Setup& setup);

}  // namespace nuv
