// The text skeleton loader on text already split into lines, so that a text
// model and its skeleton can share one reading of the file.
#pragma once

namespace ketrel2 {

class TLoadBudget;
class TSkeleton;
class TTextLines;

// Reads the "Frames: ", "Frame: " and "Bones: " sections of the lines into
// the skeleton and builds the bone matrices (TSkeleton::LoadTextFromStream).
// The bones and keys are charged to the load's budget.
void ReadTextSkeleton(TSkeleton& skeleton, const TTextLines& lines, TLoadBudget& budget);

}  // namespace ketrel2
