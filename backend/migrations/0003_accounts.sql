-- The user's IPTV accounts. The program lists, creates and edits them through procedures and
-- only stamps the last use and deletes over REST.
--
-- The password column holds the IPTV source's password, which the program needs back in clear to
-- sign in to the panel: only the owner's session can read it (the policy below). Encryption at
-- rest is the deployer's to add (see backend/README.md).

create table public.accounts (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  username text not null default '',
  password text not null default '',
  url text not null,
  source_type text not null default 'xtream',
  created_at timestamptz not null default now(),
  last_used_at timestamptz
);

create index accounts_user_created on public.accounts (user_id, created_at);

call private.guard_owned_table('public.accounts', 'select, update (last_used_at), delete');

create function public.get_my_accounts()
returns setof public.accounts
language sql stable
security definer
set search_path = ''
as $$
  select a.* from public.accounts a
   where a.user_id = private.require_uid()
   order by a.created_at, a.id
$$;

create function public.create_account(p_name text, p_username text, p_password text, p_url text,
                                      p_source_type text default 'xtream')
returns setof public.accounts
language sql volatile
security definer
set search_path = ''
as $$
  insert into public.accounts (user_id, name, username, password, url, source_type)
  values (private.require_uid(), p_name, coalesce(p_username, ''), coalesce(p_password, ''), p_url,
          coalesce(p_source_type, 'xtream'))
  returning *
$$;

-- Absent arguments keep the stored value. An id that is not the caller's answers no row.
create function public.update_account(p_id text, p_name text default null, p_username text default null,
                                      p_password text default null, p_url text default null)
returns setof public.accounts
language sql volatile
security definer
set search_path = ''
as $$
  update public.accounts a
     set name = coalesce(p_name, a.name),
         username = coalesce(p_username, a.username),
         password = coalesce(p_password, a.password),
         url = coalesce(p_url, a.url)
   where a.id::text = p_id and a.user_id = private.require_uid()
  returning a.*
$$;

call private.expose_function('get_my_accounts', 'authenticated');
call private.expose_function('create_account', 'authenticated');
call private.expose_function('update_account', 'authenticated');
