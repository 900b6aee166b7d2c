"""The calendar's mail through the real service, timed from an independent XML-RPC client.

Prints: 1,000 SaveEvent calls with no mail settings (the bare operation), then 1,000 with a member who
takes change notices (each call composes and queues one notice: the cost the request thread pays);
then the time the queued notices take to reach a local SMTP server once the sender threads run. The
senders pause one second before each mail, so with the four sender threads the drain is about four
mails a second by design; the figure shows that nothing else limits it.

    PYTHONPATH=testing python3 bench/mail_service_bench.py     (after a build into build/)
"""

import sys
import time

sys.path.insert(0, "tests/integration")
sys.path.insert(0, "testing")
from domivo_harness import DomivoService, primary_page  # noqa: E402
from smtp_peer import SmtpPeer  # noqa: E402
from test_mail import ALL_DAY, entry  # noqa: E402

CAL = "handler.CalendarHandler"
SETUP = "handler.SetupHandler"
DRAINED = 200


def save_many(call, svc, count, tag):
    start = time.perf_counter()
    for i in range(count):
        values = entry("%s %d" % (tag, i), "12/%02d/2026" % (i % 28 + 1), stime="9:00a", etime="10:00a")
        if call(CAL, "SaveEvent", values, "None") is False:
            raise SystemExit("SaveEvent failed:\n" + svc.log_tail())
    return (time.perf_counter() - start) * 1000.0 / count


def main():
    with SmtpPeer(login=("mum", "pw")) as peer, DomivoService() as svc:
        proxy = svc.proxy()
        call = lambda handler, method, *args: proxy.requestHandler(handler, method, list(args))  # noqa: E731
        call(SETUP, "savePrimaryInfo", "familyinfo", primary_page(["Ann"]))
        bare = save_many(call, svc, 1000, "Plain")
        print("1000 SaveEvent calls without mail settings: %.2f ms per call" % bare)

        call(SETUP, "saveServerInfo", "mailpage", [{
            "UserName": "Ann", "mailadd": "ann@example.org", "phoneNo": "", "phoneProvidermail": "",
            "sendemail": "yes", "sendsms": "no", "mailtimeval": ALL_DAY, "senttimeval": ALL_DAY}])
        call(SETUP, "saveRemindersInfo", "reminderpage", [{
            "UserName": "Ann", "sendChanges": "yes", "sendChangesSMS": "no",
            "servername": "127.0.0.1:%d" % peer.port, "smtpuname": "mum", "smtppassw": "pw",
            "sendCalView": "no", "userCal": "0"}])
        noticed = save_many(call, svc, 1000, "Noticed")
        print("1000 SaveEvent calls, each queueing a change notice with its calendar part: %.2f ms per call "
              "(+%.2f ms)" % (noticed, noticed - bare))

        start = time.perf_counter()
        for _ in range(4):
            call(CAL, "startThread")
        got = len(peer.wait_for(DRAINED, timeout=DRAINED))
        drain = time.perf_counter() - start
        print("first %d of the queued notices delivered by 4 sender threads in %.1f s (%.2f mails/s)"
              % (got, drain, got / drain))


if __name__ == "__main__":
    main()
