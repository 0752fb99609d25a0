// The data-access layer: fields, data sets with their cursor and edit states, data
// sources and the data links that follow them.
#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
