// The calendar handler's screen-saver entries: its older panel entry, which the screen-saver handler
// builds for the calendar page, and the printable forecast.
#include "handler/calendar/calendar_handler.h"
#include "handler/screensaver/screen_saver_handler.h"

namespace domivo::handler::calendar {
namespace {

namespace ss = screensaver;

// The calendar page's panels. A builder's failure goes to the console and the application log as
// "error :   class   calendar handler ;method    <builder> ; ".
constexpr ss::PanelOptions kCalendarPanels{
    .style = ss::PanelStyle::kCalendarPage,
    .defaultTopic = "photo",
    .incidentZipFallback = "01581",
    .builderEdge =
        FailureEdge{Report::kConsoleAndLog, "error :   class   calendar handler ;method    ", " ; "},
};

}  // namespace

Value CalendarHandler::getDisplayPanel(const Value& topic, const Value& subtopic) {
  return ss::ScreenSaverHandler().displayPanel(topic.str(), subtopic.str(), kCalendarPanels);
}

Value CalendarHandler::getWeatherDetailsForPrint() { return ss::ScreenSaverHandler().printableForecast(); }

}  // namespace domivo::handler::calendar
