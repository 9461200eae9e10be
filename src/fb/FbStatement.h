#pragma once

// The statement classes callers work with: FbQuery and FbDataSet, whose rows FbField reads,
// and FbParam. Each lives in a file of its own.

#include "fb/FbDataSet.h"
#include "fb/FbField.h"
#include "fb/FbParam.h"
#include "fb/FbParamParse.h"
#include "fb/FbQuery.h"
#include "fb/FbStatementBase.h"
