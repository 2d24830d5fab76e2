#pragma once

// The description of a scanned project that the front end keeps and hands back unchanged (the
// project map is built from it), with its JSON form in both directions.

#include "services/scanner/project_scan_result.records.h"
