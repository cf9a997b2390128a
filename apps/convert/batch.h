// The batch form of ketrel2-convert:
//   ketrel2-convert --to FORMAT --out DIR [--jobs N] IN...
// Every IN is a file or a folder; a folder is walked for every file whose
// content the library reads (by its first bytes, as the loads tell a file's
// kind; others are skipped without a word). Each input is
// converted to DIR, mirroring the input's tree (a folder's files go to DIR
// with their path below that folder, a file named on the command line goes
// to DIR itself), with the format's extension in place of its own. N files
// are converted at once (default: the number of cores), each by one worker
// that holds one model at a time, so memory stays within N loads. Standard
// error gets a progress line when it is a terminal, each failure with its
// file and message, the warnings of each file, and a summary; the status is
// 1 when any file failed, 0 otherwise. SIGINT, SIGTERM and SIGHUP stop the
// batch: no new file starts, the files being written are finished, and the
// program then ends by that signal.
#pragma once

#include <string>
#include <vector>

#include "apps/convert/conversion.h"

namespace ketrel2 {

struct TBatch {
  TOutputFormat Format = TOutputFormat::Glb;
  std::string OutFolder;
  unsigned Jobs = 0;  // 0: one per core
  TConversionOptions Options;
  std::vector<std::string> Inputs;
};

// Runs the batch; returns the exit status (or ends the program by a
// signal that stopped it).
int RunBatch(const TBatch& batch);

}  // namespace ketrel2
