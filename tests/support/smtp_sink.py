"""An SMTP sink for the tests, on aiosmtpd: it listens on 127.0.0.1 on a free
port, prints the port on standard output, and appends one JSON line per mail
to RECORD: the envelope, whether TLS was on, who logged in, and the message's
headers and body as a mail reader decodes them.

    smtp_sink.py RECORD [--tls CERT KEY] [--auth USER PASSWORD]

With --tls the sink offers STARTTLS and takes no mail without it; with --auth
it offers AUTH (after STARTTLS) and takes no mail without logging in.
"""

import argparse
import asyncio
import email
import email.policy
import json
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, path):
        self.path = path

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        login = session.auth_data.login.decode() if session.auth_data else None
        entry = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "login": login,
            "header_names": list(message.keys()),
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "body": message.get_content(),
        }
        with open(self.path, "a", encoding="utf-8") as record:
            record.write(json.dumps(entry) + "\n")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--auth", nargs=2, metavar=("USER", "PASSWORD"))
    args = parser.parse_args()

    options = {"hostname": "localhost"}  # not the default, which asks DNS
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*args.tls)
        options.update(tls_context=context, require_starttls=True)
    if args.auth:
        user, password = (part.encode() for part in args.auth)

        def authenticate(server, session, envelope, mechanism, data):
            ok = isinstance(data, LoginPassword) and (data.login, data.password) == (user, password)
            if ok:
                return AuthResult(success=True, auth_data=data)
            return AuthResult(success=False, handled=False)  # the sink answers 535

        options.update(authenticator=authenticate, auth_required=True)

    loop = asyncio.new_event_loop()
    recorder = Recorder(args.record)
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(recorder, loop=loop, **options), "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


main()
