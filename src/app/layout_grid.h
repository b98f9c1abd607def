#pragma once
#include <vector>

#include "layout_text.h"
#include "value_list_editor.h"

namespace tandor {

// The grid Feldlaengen shows the field layout: key = field name, value =
// length text.
std::vector<LayoutRow> ToLayoutRows(const std::vector<vcl::TKeyValue>& rows);
// The rows that are fields: one without name and length is none.
std::vector<LayoutRow> FieldRows(const std::vector<vcl::TKeyValue>& rows);
std::vector<vcl::TKeyValue> ToGridRows(const std::vector<LayoutRow>& rows);

}  // namespace tandor
