#pragma once

#include <QStringView>

#include <boost/json.hpp>

#include <functional>

// What can still be read of a stored JSON text that does not decode as a whole (cut short, a
// bad byte, a stray token, a member of the wrong type, nesting no reader follows).
namespace JsonSalvage {

// Calls `visit` for every JSON object in `text`, at any depth, in the order the objects end,
// with the members whose values are plain (text, number, true, false, null) and read whole;
// members holding an object or a list are left out (the objects inside them are visited on
// their own). An object cut off by the end of the text or by something that is no JSON is
// visited with the members read before that point. Linear in the text's size, with memory
// bounded by its nesting (followed to a fixed depth) and its longest text.
void forEachObject(QStringView text, const std::function<void(const boost::json::object &)> &visit);

}  // namespace JsonSalvage
