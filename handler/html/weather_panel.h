// The weather box of the client's main page, built from the weather file: the shown forecast period
// with its picture, its short forecast and temperatures, the current condition, and the period's text.
#pragma once

#include <string>
#include <string_view>

namespace domivo::handler::html {

struct WeatherPanel {
  std::string nextSubtopic;  // the period after the shown one (the shown one when it is the last)
  std::string markup;
};

// Builds the box from the weather file's text for the topic element (e.g. "weather") and the period
// to show (subtopic; empty: the first period). Every text taken from the file is HTML-escaped.
// IOError when the text is no XML document; KeyError when the topic element, a "current" element or
// one of its "Condition", "Visibility" and "FeelsLike" elements is missing.
WeatherPanel weatherPanel(std::string_view fileText, const std::string& topic, const std::string& subtopic);

}  // namespace domivo::handler::html
