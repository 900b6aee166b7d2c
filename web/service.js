// The names of the service's request handlers, as requestHandler takes them.
export const CALENDAR = 'handler.CalendarHandler';
export const SETUP = 'handler.SetupHandler';
export const BOOK = 'handler.AddressBookHandler';
export const SCREEN_SAVER = 'handler.ScreenSaverHandler';
export const RENDER = 'handler.Htmlrender';
export const LAYOUT = 'handler.HtmlLayoutMgr';
