// The process-wide state of the converter as one unit: releasing it in the
// order the window does at its end, and a reset for tests and commands.
#pragma once

namespace zmx {

// Destroys CatalogMaterials, ModelMaterials, the systems (and the tables
// their inputs brought), CatalogTables and CatalogFiles, in this order, and
// sets every head to null.
void FreeProcessChains();

// FreeProcessChains, then the run settings and the model coefficient sets
// back to their start values.
void ResetProcessState();

}  // namespace zmx
