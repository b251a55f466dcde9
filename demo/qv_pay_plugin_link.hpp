#pragma once
// Where the demo host joins the payment plugin to the payment control's demo build: the
// dispatcher opens the plugin through the entry registered here when it meets "jar".
namespace qvpaydemo {

// Registers the plugin's entry with the payment control (again is harmless).
void linkPayPlugin();

}  // namespace qvpaydemo
