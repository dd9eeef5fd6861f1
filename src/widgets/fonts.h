#pragma once

// Registers the embedded icon fonts ("Material Icons" filled, "Material Icons Outlined").
// Safe to call more than once.
namespace Fonts {
void load();
}
