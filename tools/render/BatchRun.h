#pragma once

#include "CommandLine.h"
#include "ReportJson.h"

namespace qrvrender
{
/** A batch: plans the outputs, renders the files in parallel (JobRunner), shows one progress line,
    prints the summary table and the failures, writes --report. Returns 0 when every file was
    rendered or skipped, exitSomeFailed when some failed, exitUsage for a plan it refuses; ends with
    the signal on SIGINT or SIGTERM. */
int runBatch (const Arguments& args, const RenderSettings& settings, const ReportJson::Request& request);

/** The processors this process may run on. */
int availableProcessors();
} // namespace qrvrender
