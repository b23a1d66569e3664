// The commands of the list menu and the tab menu.
#pragma once

#include <string>

#include "core/context.h"
#include "store/item_store.h"

namespace velunor {

void new_target(Context& ctx);         // "新增目标"
void modify_selected(Context& ctx);    // "修改"
void delete_selected(Context& ctx);    // "删除"
void complete_selected(Context& ctx);  // "完成"
void show_details(Context& ctx);       // "详情"

// What 详情 shows for a record whose list entry reads entry_text: a long note only its beginning,
// with how much follows.
std::string details_text(const std::string& entry_text, const ItemRecord& record);

}  // namespace velunor
