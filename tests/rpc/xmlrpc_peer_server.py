"""Python's own XML-RPC server on 127.0.0.1 with a free port, for the C++ client tests.

Prints the port on the first line of standard output, then serves until killed.
"""
from xmlrpc.server import SimpleXMLRPCServer


def fail():
    raise ValueError("bad value")


server = SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False)
server.register_function(lambda x: x, "echo")
server.register_function(fail, "fail")
server.register_function(lambda *args: len(args), "count")
print(server.server_address[1], flush=True)
server.serve_forever()
