/*
 * Builds the sort-order model from two parallel arrays: position 2 pairs value 2 with "Desc".
 */
#include "forms/KPSortChoiceModel.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSortChoiceModel)

KPSortChoiceModel::KPSortChoiceModel()
    : KPBasicChoiceModel(Array::create({ 0, 1, 2 }, false), Array::create({ "None", "Asc", "Desc" }, false))
{
}
