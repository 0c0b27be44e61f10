/*
 * Copies the six colours of a set into the settings and leaves all the other fields as they were.
 */
#include "config/settings.h"

namespace nuv {

void ApplyColorSet(Settings& settings, const ColorSet& colors) {
    settings.ColorGeneral = colors.general;
    settings.ColorHighlight = colors.highlight;
    settings.ColorEdit = colors.edit;
    settings.ColorHeader = colors.header;
    settings.ColorKeys = colors.keys;
    settings.ColorBar = colors.bar;
}

}  // namespace nuv
