"""The HTTP and HTTPS server of the Windows HTTP tests, on 127.0.0.1 only.

GET /bytes/<n> answers n bytes, /slow answers after 30 s, anything else is a
404. The HTTPS side uses the given certificate. The two ports are written to
the given file as "<http> <https>" once both listen; the server ends when its
standard input closes.
"""
import http.server
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/bytes/"):
            body = b"a" * int(self.path[len("/bytes/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/slow":
            time.sleep(30)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


def serve(server):
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()


certificate, key, port_file = sys.argv[1:4]
plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
serve(plain)
serve(secure)
with open(port_file + ".part", "w") as f:
    f.write(f"{plain.server_address[1]} {secure.server_address[1]}\n")
import os
os.replace(port_file + ".part", port_file)
sys.stdin.read()
