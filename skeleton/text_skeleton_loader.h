// The text skeleton loader on a reader of the text's lines, so that a text
// model's loader can read its skeleton from the same stream.
#pragma once

namespace ketrel2 {

class TLoadBudget;
class TSkeleton;
class TLineReader;

// Reads the "Frames: ", "Frame: " and "Bones: " sections of the lines that
// `lines` gives from where it stands (the start of the text) into
// the skeleton and builds the bone matrices (TSkeleton::LoadTextFromStream).
// The bones and keys are charged to the load's budget.
void ReadTextSkeleton(TSkeleton& skeleton, TLineReader& lines, TLoadBudget& budget);

}  // namespace ketrel2
