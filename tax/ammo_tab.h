// The register of depreciable assets (AMMO) and the plan of yearly
// instalments made for a new asset.
#pragma once

// The register browse in purchase-date order, from the last asset. F2 adds
// an asset and its plan, F3 deletes an asset with its instalments, Ctrl+F1
// opens its plan. False when left with Esc; without the cash book the alert
// "NON ATTIVA" and false. AMMO's order and record are given back.
bool AMMO_TAB();
